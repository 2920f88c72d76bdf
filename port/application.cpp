#include "port/application.h"

namespace port {

Application::Application() = default;
Application::~Application() = default;

bool Application::InitInstance()
{
    return true;
}

}  // namespace port
