// Control ids of the preset dialogs (resources/preset_dialogs.rc).
#pragma once

// "PRESET_DIALOG": Select Preset.
#define IDC_PRESET_LIST 1301
#define IDC_PRESET_OK 1302
#define IDC_PRESET_CANCEL 1303
#define IDC_PRESET_DELETE 1304
#define IDC_PRESET_RESTORE_DEFAULTS 1306

// "SAVE_DIALOG": Save Preset.
#define IDC_SAVE_OK 1401
#define IDC_SAVE_NAME 1402
#define IDC_SAVE_CANCEL 1403

// "EXPORT_PRESETS_DIALOG": Export Presets.
#define IDC_EXPORT_PATH 2800
#define IDC_EXPORT_BROWSE 2801
#define IDC_EXPORT_OK 2802
#define IDC_EXPORT_CANCEL 2803

// "IMPORT_PRESETS_DIALOG": Import Presets.
#define IDC_IMPORT_PATH 2900
#define IDC_IMPORT_BROWSE 2901
#define IDC_IMPORT_OK 2902
#define IDC_IMPORT_CANCEL 2903
