#pragma once
// A loaded plug-in library. Symbols resolve at load (RTLD_NOW), so a library
// with an unresolved reference fails to open rather than at its first call;
// they stay local (RTLD_LOCAL), so two plug-ins never bind to each other.
#include <string>

namespace port {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary() { Close(); }
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Loads `path` (an earlier library is closed first). False on failure;
    // Error() then tells why.
    bool Open(const std::string& path);
    // The address of `name`, or nullptr (Error() tells why) when the library
    // does not export it or none is open.
    void* Symbol(const char* name);
    // Symbol() as a function pointer of type F.
    template <typename F>
    F Function(const char* name)
    {
        return reinterpret_cast<F>(Symbol(name));
    }
    // Unloads the library; false (Error() tells why) when the loader refused.
    bool Close();

    bool IsOpen() const { return handle_ != nullptr; }
    // The loader's text for the last failure of this object; empty after a
    // success.
    const std::string& Error() const { return error_; }

private:
    void TakeError(const char* fallback);

    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace port
