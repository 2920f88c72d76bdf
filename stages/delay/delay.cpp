// delay (no operands)
// Holds each record back. A record begins with a time: "+interval" (seconds,
// m:s, h:m:s, or n followed by MS for milliseconds), optionally behind WAIT
// or NOWAIT, or a time of day h[:m[:s]] on the local clock. The stage waits
// that long, then writes the rest of the record. The first record waits only
// for an interval (and not with NOWAIT); every later one waits its time.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/asciicase.h"
#include "engine/plugin.h"
#include "timeofday.h"

namespace {

// Relative intervals stop at two weeks.
constexpr int kMaxIntervalMs = 1209600000;
constexpr int kMaxIntervalPart = 1209600;
constexpr int kMaxHours = 336;
constexpr int kMaxMinutes = 20160;

bool IsTimeBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsKeyword(std::string word, const char* keyword)
{
    MakeUpperAscii(word);
    return word == keyword;
}

// Whether `word` ends in MS, in any case.
bool EndsInMilliseconds(const std::string& word)
{
    if (word.size() < 2)
        return false;
    std::string tail = word.substr(word.size() - 2);
    MakeUpperAscii(tail);
    return tail == "MS";
}

class CDelay : public CStageBase {
public:
    explicit CDelay(SStageHandle* handle)
        : CStageBase(handle), m_pWordArg(std::make_unique<SWordArg>(this)), m_pIntegerArg(std::make_unique<SIntegerArg>(this))
    {
    }

    bool Parse(COperandCursor& operands) override
    {
        SetInputs(1, 1);
        SetOutputs(1, 2);
        return operands.End();
    }

    int Run() override
    {
        bool first = true;
        while (IsOutputConnected(0) && PeekTo(0, &m_sRecord) && IsOutputConnected(0)) {
            std::string payload;
            if (!ReadTimeSpecification(&payload))
                return RC_ERROR;
            const bool wait = first ? m_bRelative && m_bWait : true;
            first = false;
            // A stop of the run ends the wait at once; its streams are gone.
            if (wait && !port::SleepFor(std::chrono::milliseconds(m_nIntervalMs)))
                break;
            if (!Output(0, payload))
                break;
            Release(0);
        }
        return RC_OK;
    }

private:
    // Reads the time at the head of the record into the members and leaves
    // the rest of the record in `payload`; false after a message.
    bool ReadTimeSpecification(std::string* payload)
    {
        const char* p = m_sRecord.c_str();
        while (COperandCursor::IsBlank(*p))
            ++p;
        if (*p == '\0')
            return Error(msg::kNullDelayRecord);
        m_nIntervalMs = 0;
        m_nHours = m_nMinutes = m_nSeconds = 0;
        m_bHoursGiven = m_bMinutesGiven = false;
        m_sHours.clear();
        m_sMinutes.clear();
        m_sSeconds.clear();
        m_bRelative = m_bKeywordGiven = false;
        m_bWait = true;

        std::string word;
        const char* after = p;
        if (NextWord(&after, &word)) {
            if (IsKeyword(word, "WAIT")) {
                m_bKeywordGiven = true;
                p = after;
            } else if (IsKeyword(word, "NOWAIT")) {
                m_bKeywordGiven = true;
                m_bWait = false;
                p = after;
            }
        }
        if (*p == '+') {
            m_bRelative = true;
            ++p;
        } else if (m_bKeywordGiven) {
            return Error(msg::kInvalidArgument, p, "'+timeinterval'");
        }
        if (m_bRelative) {
            const char* probe = p;
            if (NextWord(&probe, &word) && EndsInMilliseconds(word))
                return ReadMilliseconds(p, word, payload);
        }
        if (!ReadClock(&p))
            return false;
        if (m_bRelative && !CheckInterval())
            return false;
        if (!m_bRelative)
            m_nIntervalMs = MillisecondsUntilTimeOfDay(m_nHours, m_nMinutes, m_nSeconds);
        payload->assign(m_sRecord, static_cast<size_t>(p - m_sRecord.c_str()), std::string::npos);
        return true;
    }

    // +nMS: the interval is n milliseconds; the blanks after MS are not
    // part of the payload.
    bool ReadMilliseconds(const char* p, const std::string& word, std::string* payload)
    {
        std::string text;
        int ms = 0;
        if (!ReadNumber(&p, kMaxIntervalMs, &text, &ms))
            return false;
        while (IsTimeBlank(*p))
            ++p;
        // Only n and MS make up the word: 1:30ms is neither a clock nor a count.
        if (!((p[0] == 'M' || p[0] == 'm') && (p[1] == 'S' || p[1] == 's')))
            return Error(msg::kInvalidArgument, word.c_str(), "'+timeinterval'");
        p += 2;
        while (IsTimeBlank(*p))
            ++p;
        m_nIntervalMs = ms;
        payload->assign(m_sRecord, static_cast<size_t>(p - m_sRecord.c_str()), std::string::npos);
        return true;
    }

    // h[:m[:s]] of a time of day, or s, m:s, h:m:s of an interval.
    bool ReadClock(const char** p)
    {
        std::string text;
        int value = 0;
        if (!ReadNumber(p, m_bRelative ? kMaxIntervalPart : 23, &text, &value))
            return false;
        if (m_bRelative)
            SetSeconds(text, value);
        else
            SetHours(text, value);
        int count = 1;
        while (**p == ':') {
            // A fourth number has no place: it would push a part out unseen.
            if (count == 3)
                return Error(msg::kInvalidArgument, *p, m_bRelative ? "'+timeinterval'" : "'hh:mm:ss'");
            ++*p;
            if (!ReadNumber(p, m_bRelative ? kMaxIntervalPart : 59, &text, &value))
                return false;
            ++count;
            if (m_bRelative) {
                // Each new number is the seconds; those before move up a place.
                if (m_bMinutesGiven)
                    SetHours(m_sMinutes, m_nMinutes);
                SetMinutes(m_sSeconds, m_nSeconds);
                SetSeconds(text, value);
            } else if (count == 2) {
                SetMinutes(text, value);
            } else {
                SetSeconds(text, value);
            }
        }
        return true;
    }

    bool CheckInterval()
    {
        if (m_bHoursGiven && m_nHours > kMaxHours)
            return Error(msg::kUnsignedOutOfRange, m_sHours.c_str(), 0L, static_cast<long>(kMaxHours));
        if (m_bMinutesGiven && m_nMinutes > kMaxMinutes)
            return Error(msg::kUnsignedOutOfRange, m_sMinutes.c_str(), 0L, static_cast<long>(kMaxMinutes));
        m_nIntervalMs = (static_cast<int64_t>(m_nHours) * 60 + m_nMinutes) * 60000 + static_cast<int64_t>(m_nSeconds) * 1000;
        if (m_nIntervalMs > kMaxIntervalMs)
            return Error(msg::kDelayInvalid, static_cast<long long>(m_nIntervalMs), "maximum", static_cast<long>(kMaxIntervalMs));
        return true;
    }

    void SetHours(const std::string& text, int value)
    {
        m_sHours = text;
        m_nHours = value;
        m_bHoursGiven = true;
    }
    void SetMinutes(const std::string& text, int value)
    {
        m_sMinutes = text;
        m_nMinutes = value;
        m_bMinutesGiven = true;
    }
    void SetSeconds(const std::string& text, int value)
    {
        m_sSeconds = text;
        m_nSeconds = value;
    }

    // The next blank-delimited word from *p, which moves past it.
    bool NextWord(const char** p, std::string* word)
    {
        m_pWordArg->Reset();
        m_pWordArg->m_cursor = p;
        m_pWordArg->m_out = word;
        return Services().NextWord(m_pWordArg.get());
    }

    // A number right at *p, ended by a blank, a tab, a colon or an M, from 0
    // to `max`; its messages are issued.
    bool ReadNumber(const char** p, int max, std::string* text, int* value)
    {
        SIntegerArg& arg = *m_pIntegerArg;
        arg.Reset();
        arg.m_report = true;
        arg.m_minPositive = 0;
        arg.m_maxPositive = max;
        arg.m_skipLeading = false;
        arg.m_skipTrailing = false;
        arg.m_trailing = " \t:Mm";
        arg.m_cursor = p;
        arg.m_out = text;
        if (!Services().GetIntegerText(&arg) || !Services().ConvertInteger(&arg))
            return false;
        *value = arg.m_value;
        return true;
    }

    // The requests of every record, reused.
    std::unique_ptr<SWordArg> m_pWordArg;
    std::unique_ptr<SIntegerArg> m_pIntegerArg;
    std::string m_sRecord;
    int64_t m_nIntervalMs = 0;
    bool m_bRelative = false;
    int m_nHours = 0;
    int m_nMinutes = 0;
    int m_nSeconds = 0;
    bool m_bHoursGiven = false;
    bool m_bMinutesGiven = false;
    std::string m_sHours;
    std::string m_sMinutes;
    std::string m_sSeconds;
    bool m_bKeywordGiven = false;
    bool m_bWait = true;
};

}  // namespace

DUCTORA_PLUGIN(CDelay, CDelayApp)
