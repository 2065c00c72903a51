// Resource ids of rynfbsettings.exe, shared by rynfbsettings.rc and the program.
#pragma once

// ---- Icons ----
// The small icon of the window class; the named group "IDI_RYNFBSETTINGS" is the large one.
#define IDI_RYNFBSETTINGS_SMALL 101

// ---- Dialog controls ----
// The dialog itself is the named template "RYNFBSETTINGS_SET_DIALOG"; OK is IDOK (1).
#define IDC_DISPLAY_CONTROL_SCREEN 200
