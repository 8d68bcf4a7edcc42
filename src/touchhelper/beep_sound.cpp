#include "touchhelper/beep_sound.h"

#include <algorithm>

#include "platform/sound/win32_sound.h"

namespace touchhelper {

void PlayBeep(const yol::DriverConfig& settings) {
    using namespace platform::win32;
    if (settings.BeepType == 0) {
        // A frequency the speaker refuses makes no sound, and nothing else happens.
        // Packed fields are read by value: std::min binds references.
        const DWORD duration = settings.BeepDuration;
        Beep(settings.BeepFrequency, std::min(duration, kLongestBeepMs));
        return;
    }
    PlaySoundA("beep.wav", nullptr, SND_FILENAME | SND_ASYNC);
}

}  // namespace touchhelper
