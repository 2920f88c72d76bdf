#pragma once
// The application object of a stage plug-in: one static object per library,
// built when the library is loaded and destroyed when it is unloaded.
namespace port {

class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Called once, right after the object is built; true when the library
    // may be used.
    virtual bool InitInstance();
};

}  // namespace port
