#include "platform/net/network_runtime.h"
