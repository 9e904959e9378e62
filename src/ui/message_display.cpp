// The display of the chosen message.
#include "ui/frm_inbox_new.h"

namespace murmuro {

void frmInboxNew::tvMessages_Click() {}

} // namespace murmuro
