// A stand-in for the system's dxgi.dll, as DXGI is where it has no factory to give (a 32-bit
// Wine, some remote sessions): every factory asked for is refused. The Windows repaint case
// puts it in place of the system's in a host process of its own, and reads how many factories
// it refused (qvFactoriesRefused) to know that the plug-in asked it.

#include <windows.h>

namespace
{
volatile LONG refused = 0;

HRESULT refuse(void** factory)
{
    if (factory != nullptr)
        *factory = nullptr;
    ::InterlockedIncrement(&refused);
    return E_FAIL;
}
} // namespace

extern "C"
{
__declspec(dllexport) HRESULT WINAPI CreateDXGIFactory(const GUID*, void** factory)
{
    return refuse(factory);
}

__declspec(dllexport) HRESULT WINAPI CreateDXGIFactory1(const GUID*, void** factory)
{
    return refuse(factory);
}

__declspec(dllexport) HRESULT WINAPI CreateDXGIFactory2(UINT, const GUID*, void** factory)
{
    return refuse(factory);
}

__declspec(dllexport) LONG WINAPI qvFactoriesRefused()
{
    return refused;
}
}
