#include "devicelib/system/gesture.h"
#include "devicelib/system/system_exports.h"

void Yol_Gesture_InitContext(yol::GestureInput* context) {
    if (context == nullptr) {
        return;
    }
    context->valid1 = 0;
    context->valid2 = 0;
}

void Yol_Gesture_Process(const yol::GestureInput* current, yol::GestureResult* result,
                         yol::GestureInput* context) {
    if (current == nullptr || result == nullptr || context == nullptr) {
        return;
    }
    yol::Gesture_Compute(*current, *context, *result);
}
