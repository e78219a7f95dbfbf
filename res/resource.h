//{{NO_DEPENDENCIES}}
// Resource ids of Velmora, shared by Velmora.rc and the program.

#define IDM_ABOUTBOX                    0x0010
#define IDD_ABOUTBOX                    100
#define IDS_ABOUTBOX                    101
#define IDD_ORVELLINSTALL_DIALOG        102
#define IDI_APP_ICON                    128
#define IDC_BTN_INSTALL                 1000
#define IDC_BTN_UNINSTALL               1001
#define IDC_RICHEDIT_LOG                1002
#define IDC_PROGRESS                    1003
