#include "port/dynlib.h"

#include <dlfcn.h>
#include <utility>

namespace port {

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_))
{
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept
{
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, nullptr);
        error_ = std::move(other.error_);
    }
    return *this;
}

// dlerror() is per thread and cleared by reading, so it is read once, right
// after the failing call.
void DynamicLibrary::TakeError(const char* fallback)
{
    const char* text = dlerror();
    error_ = text ? text : fallback;
}

bool DynamicLibrary::Open(const std::string& path)
{
    Close();
    dlerror();
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        TakeError("the library could not be loaded");
        return false;
    }
    error_.clear();
    return true;
}

void* DynamicLibrary::Symbol(const char* name)
{
    if (handle_ == nullptr) {
        error_ = "no library is open";
        return nullptr;
    }
    dlerror();
    void* address = dlsym(handle_, name);
    if (address == nullptr) {
        TakeError("the symbol has no address");
        return nullptr;
    }
    error_.clear();
    return address;
}

bool DynamicLibrary::Close()
{
    if (handle_ == nullptr)
        return true;
    void* handle = std::exchange(handle_, nullptr);
    dlerror();
    if (dlclose(handle) != 0) {
        TakeError("the library could not be unloaded");
        return false;
    }
    error_.clear();
    return true;
}

}  // namespace port
