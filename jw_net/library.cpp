// libJWNet.so: the exports come from jw_net_core, linked in whole.
#include "jw_net.h"
