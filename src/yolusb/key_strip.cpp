#include "yolusb/key_strip.h"

namespace yolusb {

// Until the key strip is decoded from the layout, a device has none.
bool BuildKeyStrip(DEVICE_CONTEXT&) {
    return false;
}

}  // namespace yolusb
