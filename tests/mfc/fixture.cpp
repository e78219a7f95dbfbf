// The test application's message map.
#include "mfc_fixture.h"

namespace mfc_test {

BEGIN_MESSAGE_MAP(TestApp, CWinApp)
ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

}  // namespace mfc_test
