// The message list: built once at start-up from the inbox index file.
#include "ui/frm_inbox_new.h"

namespace murmuro {

void frmInboxNew::FN_getMessage() {}

} // namespace murmuro
