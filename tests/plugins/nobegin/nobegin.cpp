// A library that looks like a plug-in but does not export BeginStage.
extern "C" __attribute__((visibility("default"))) int StartStage(void*)
{
    return 0;
}
