// dirscan: the listing, then the input copied to the output.
#include "stages/dirscan/dirscan.h"

int CDirscan::Run()
{
    if (IsOutputGone())
        return RC_OK;
    for (const SPath& path : m_Paths) {
        if (m_bStopped || IsOutputGone())
            break;
        ListPath(path);
    }
    if (m_bFailed)
        return RC_ERROR;
    std::string record;
    while (!IsOutputGone()) {
        if (!PeekTo(0, &record) || !Output(0, record))
            break;
        Release(0);
    }
    return RC_OK;
}

DUCTORA_PLUGIN(CDirscan, CDirscanApp)
