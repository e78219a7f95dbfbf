// Resource ids of the entry tests' small program.
#pragma once

#define IDD_TEST_DIALOG 200
#define IDD_TEST_ABOUT 201
#define IDM_TEST_ABOUT 0x0010
#define IDC_TEST_GO 1000
#define IDC_TEST_STOP 1001
#define IDC_TEST_LOG 1002
#define IDC_TEST_PROGRESS 1003
