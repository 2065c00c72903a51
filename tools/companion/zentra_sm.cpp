// The companion program that the control window starts hidden at start-up. The window relies on
// nothing it does: it creates no window and exits at once with success.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return 0; }
