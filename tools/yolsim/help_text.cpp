#include "help_text.h"

#include <algorithm>

#include "block_overrides.h"

namespace yolsim {

const char* MainHelp() {
    return R"(usage: yolsim run [OPTIONS] [SCENARIO.json]
       yolsim descriptor --driver usb|serial [--windows VERSION] [--width MM --height MM]
       yolsim COMMAND --help

Boots a simulated machine, attaches touchscreens to it and shows what the operating system
reads from them.

commands:
  run         play a scenario (the built-in one without a file) and print every input report
  descriptor  print the report descriptor a driver serves, in hex

`yolsim run --help` describes the scenario and replay file formats.
)";
}

namespace {

const char* const kRunHelpBeforeDriverConfig = R"(usage: yolsim run [OPTIONS] [SCENARIO.json]

Boots a machine, attaches the scenario's touchscreens (their driver loads through Plug and Play),
plays their touches and prints every input report the system reads, then a summary. Without a
file the built-in scenario plays: one touchscreen (product id 0x80) on a 1920 x 1080 monitor,
two fingers that come down, spread apart and lift.

Reports go to stdout; status lines and notes go to stderr.

options:
  --format json|text  json: one JSON object per report, then a "summary" object (the default
                      when stdout is not a terminal); text: one line per frame and device
                      with the fingers down in mm and in monitor pixels (the default on a
                      terminal)
  --trace FILE.png    draw each monitor with each contact's path in its own colour (a dot at
                      the down, a ring at the lift) over the scripted paths in grey, at the end
  --pictures DIR      with a calibration: write every monitor as DIR/step-NN-...-monitor-M.png
                      when a calibration window shows and after each step; with a panel:
                      its window as DIR/panel-NN-<step>.png when it shows and after each step,
                      every monitor as DIR/panel-NN-<step>-monitorM.png after a touch or a key,
                      and its Kth calibration as DIR/panel-calibrationK-NN-...-monitor-M.png
                      (--trace and --pictures alike: a missing folder is made; a place that
                      cannot be written is refused before the run, with exit status 2)
  --quiet, -q         no status lines on stderr (errors still show)
  --virtual-clock     play on simulated time, as fast as the machine goes, the same output
                      every time (the default is the real clock)
  --show              present the desktop in X11 windows, one per monitor, on the real
                      clock, and after play keep the machine running until they are closed.
                      The pointer: a left press, drag and release on a monitor's window is a
                      finger on the touchscreen shown on that monitor (its controller sends
                      the frames of its family for it); with Ctrl held it is the machine's
                      mouse (left and right button); keys typed there reach its keyboard.
                      Without a display it says so in one line and exits with 1 (also:
                      yolsim --show SCENARIO)
  --help, -h          this text

Every line's time (t_ms, the text view's "N ms") is on one clock, which starts once the
devices are up, their driver_config set and the programs started; lines print in time order.
A calibration and then a panel play first; play (the touches, display_changes, services and
power steps, whose t_ms count from its start) follows them, and a status line says when it
starts ("play starts at N ms") if that is not 0. The summary's t_ms is the run's length on
that clock, its play_start_ms the moment play began.

A run ends at its end time (see duration_ms): a finger still down is lifted there, with the
controller's next frame. Ctrl-C (SIGINT) or SIGTERM ends it at once, whatever plays (a
calibration or a panel too), and still prints the summary. Exit status: 0; 1 when the trace or
a picture could not be written once the run began, or --show found no display; 2 for a bad
scenario, option or command (a --trace or --pictures place that cannot be written included);
128 + the signal when one ended the run; 141 when stdout was closed.

SCENARIO FILE (JSON; every key is optional, an unknown key is an error)
  name                 text shown in the summary
  duration_ms          end of play, ms from its start, 1..86400000; 0 or absent: the last
                       scripted event (or replayed transfer) + 300 ms
  machine.windows      Windows version "MAJOR.MINOR" or "MAJOR.MINOR.BUILD", major and
                       minor 0..99 (default "10.0.19045")
  machine.language     language id, 1..65535 (default 1033)
  machine.monitors[]   1 to 16 monitors (default one 1920 x 1080); each:
    x, y               desktop position, pixels, -32768..32767 (default 0)
    width, height      pixels, 1..16384 (default 1920, 1080)
    orientation        degrees, 0, 90, 180 or 270 (default 0)
  devices[]            0 to 64 touchscreens (the library's limit); device i shows on monitor
                       i (the last monitor for the rest); each:
    name               text, one per device (default "devices[i]")
    bus                "usb" (default), "serial" (at most 5 serial devices, on one kind
                       of controller; product id 0x82; no family or replay) or "hid" (a
                       controller whose own firmware answers the HID class, served by the
                       system's HID driver: it keeps its work mode and calibration, sends
                       report 0x36 while calibrating and maps the finger through its
                       calibration otherwise; one finger, the first of each frame; no
                       family, replay or driver_config)
    controller         serial: "standard" (default; point frames, up to 4 contacts) or
                       "alternate" (single point, a mouse)
    com                serial: the COM port number, 1..256 (default 1), one per device
    port               serial: what the COM port stands on: "pty" (default; a pseudo-
                       terminal with the simulated controller on its far end), "memory", or
                       the path of a host terminal whose far end an outside program serves
                       (then no touches: the program sends them)
    product_id         0..65535, a number or text such as "0x84" (default 0x80, or the
                       family's: legacy 1, point-frame 0x80, 84 and 84L 0x84, 85 and 85alt
                       0x85, 86 0x86, 87 0x87; another than the family's is an error); hid:
                       0x81 (default; three-contact reports, 4 or 25 targets) or a Windows 8
                       family id, 0x7000..0x8FFF or 0x8C, 0x8D, 0x8F, 0x91, 0x97, 0x9A, 0xA5,
                       0xA6, 0xAC, 0xB3, 0xB7, 0xF1, 0xF3 (16 targets in corner clusters)
    family             controller preset: legacy, point-frame, 84, 84L, 85, 85alt, 86, 87
                       (default: the first preset of the product id; a family gives its
                       product id); scripts play on legacy, point-frame, 84, 84L, 85 and 85alt
    screen_property    field overrides: Width, Height (mm, 0..4294967295); HorizontalLight,
                       VerticalLight (lights, -32768..32767); MaxPoints, ScanMethod,
                       ScanInterval, Customized (0..255); DefaultOrigin, PhysicalOrigin
                       (0..15); HorizontalLeftInvalidInterval, HorizontalRightInvalidInterval,
                       VerticalTopInvalidInterval, VerticalBottomInvalidInterval,
                       HorizontalLightInterval, VerticalLightInterval (mm, -128..127.99);
                       Win8Margin, Win8Offset (lights, -128..127.99)
    key_layout         field overrides: nLayoutIndex (0..255), nCount (key groups, 0..31),
                       edge ("top", "bottom", "left", "right" or 0..3), doubled (true/false),
                       stripLengths (up to 3 values, mm, 0..255.99), groups (up to 5 of
                       {"nKeys": 0..255, "lengths": up to 31 values, mm, 0..255.99})
    frame_shift_mm     hid: [x, y], mm, each -100..100 (default [0, 0]): the frame sees the
                       finger this far right of and below where it is on the screen (a
                       frame mounted off centre); a calibration takes it out
    firmware_version   two digits, as "46": the product serial's firmware characters
    driver_config      usb and serial: the driver's settings set before play (through its
                       feature report, as a control panel does), by field name, each a
                       whole number in its range (the others keep the driver's):
)";

const char* const kRunHelpAfterDriverConfig =
    R"(    touches[]          the finger script, at most 100000 steps; each:
      finger           0..63
      t_ms             ms from the start of play, 0..86400000 (24 hours)
      x_mm, y_mm       position on the screen from its top-left corner, mm,
                       -10000..10000; off the screen the controller clamps it
      action           "down", "move" (default) or "up"; a finger goes down, moves, lifts
    replay             a recording file to play in place of touches (relative to the
                       scenario's folder)
  calibration          before play, a program calibrates a USB or hid touchscreen with the
                       calibration window; a finger touches each target where the window
                       shows it, then OK or Cancel is clicked; one "calibration" line tells
                       the windows' places and the result:
    device             the name of the touchscreen (default the first)
    areas              0 the whole monitor (default), 1 a region, 4 the quadrants
    region_type        with areas 1: 0 a centred window of the minimum size (default),
                       1 left half, 2 right half, 3 top half, 4 bottom half
    points             4 (default) or 25, for the whole monitor (a Windows 8 family
                       controller shows 16 either way)
    orientation        degrees the caller passes, 0, 90, 180 or 270 (default 0)
    end                "ok" (default) or "cancel"
  panel                before play (after a calibration), the control panel YolCpl starts;
                       its steps are given in order, then "E&xit" of its tray menu ends it;
                       one "panel" line tells its list, version line, tab and theme:
    steps[]            at most 10000, each one of:
      click            a hit code of the main window, 1..57 (1-4 the tabs, 7 the list,
                       9 Calibrate, 12 the region button, 13 and 14 the next and previous
                       region, 15 Reset, 16-18 the sub-tabs, 20-22 Default, Cancel, Apply,
                       33-57 settings)
      click_at         [x, y]: a point of the window's client area, pixels
      wheel            notches, -100..100, not 0 (each changes the theme)
      close_box        true: the caption's close box (hides it in the tray)
      tray             "double_click" the icon, or "setting" / "exit" from its menu
      touch            {"monitor": n, "x": 0.5, "y": 0.5}: a finger on the touchscreen laid
                       over monitor n (device n lies on monitor n, the last monitor takes the
                       rest), x and y shares of its screen (default its middle), then lifted
      key              "enter" or "escape" (the mapping takes both)
    message_boxes[]    answers to the message boxes the panel shows, in the order they
                       show: "ok", "cancel", "abort", "retry", "ignore", "yes" or "no"; a box
                       beyond them takes its default button; the line lists the boxes shown
                       under "message_boxes" with their text, caption and answer
    program            "YolCpl" (default) or "YolCplClassic": the classic panel takes
                       click (a control id of the dialog on top: 1083 Settings, 1086
                       Mapping, 1084 About, 1077 OK, 1078 Cancel, 1079 Apply, ...), click_at
                       (a point of that dialog: on the minimised main dialog a click brings
                       it back), key (also "tab", "up", "down") and minimize_box (true: the
                       main dialog goes to its icon at the bottom of the primary monitor); it is
                       pictured as the dialog on top and ended by cancelling its dialogs and
                       pressing Exit; its line tells its list, selection and the dialog on top
      report           true: Detect on the Detection tab, pictured while the report runs
                       and after it ends (the line then tells "report_lines")
      calibrate        a calibration from the Calibration tab, the finger on each target
                       of its window; the "panel" line lists them under "calibrations":
        device         the name of the touchscreen (default the first)
        areas          0 the whole monitor (the Calibrate button, default), 1 the region
                       button (the region earlier clicks of 13 and 14 chose)
        points         4 (default) or 25, as the touchscreen's settings ask, for the whole
                       monitor
        end            "ok" (default) or "cancel"
  services[]           services of the package installed before play, each started at its
                       moment; a "service" line tells the start's result (0: started):
    name               "Rayminder", "Napwatch" or "Linkfitter" (each at most once)
    t_ms               ms from the start of play, 0..86400000 (default 0)
  machine.display_changes[]
                       the primary monitor turns during play, at most 1000; each:
    t_ms               ms from the start of play, 0..86400000 (default 0)
    orientation        degrees, 0, 90, 180 or 270 (default 0)
  programs[]           programs of the package started before play, each at most once:
                       "YolSvc" (the helper: beeps on touch as driver_config asks, and tells
                       the drivers the display's orientation); a "sound" line tells each beep
                       or sound, an "orientation" line each orientation a driver is told
  machine.power[]      the machine sleeps and wakes, in time order, starting awake; a "power"
                       line tells each step:
    t_ms               ms from the start of play, 0..86400000 (default 0)
    action             "suspend" or "resume", taking turns
  The system event log's entries written during the run print as "event_log" lines.

REPLAY FILE
  One transfer per line: the time in ms from the start of play (0..86400000, never earlier
  than the line before), a space, then the transfer's bytes in hex without spaces (1 to 65536
  bytes). Empty lines and lines starting with '#' are skipped. For example:
    # a point frame of a 0x80 controller
    100 AA106536800028243D3000000A0000000700FF00...
  Transfers after the end of play are not sent.
)";

}  // namespace

std::string RunHelp() {
    std::string help = kRunHelpBeforeDriverConfig;
    for (const DriverConfigRange& field : kDriverConfigRanges) {
        const std::string range =
            std::to_string(field.lowest) + ".." + std::to_string(field.highest);
        std::string line = "      " + std::string(field.name);
        line.resize(std::max<std::size_t>(line.size() + 1, 23), ' ');
        line += range + ": " + std::string(field.meaning);
        help += line + "\n";
    }
    return help + kRunHelpAfterDriverConfig;
}

const char* DescriptorHelp() {
    return R"(usage: yolsim descriptor --driver usb|serial [--windows VERSION] [--width MM --height MM]

Prints the report descriptor the USB or the serial driver serves to the HID class, sixteen
bytes to a line, in hex.

options:
  --driver usb|serial the driver: YolUSB (259 bytes) or YolSer (250 bytes)
  --windows VERSION   the Windows version it serves: "MAJOR.MINOR" or "MAJOR.MINOR.BUILD",
                      as in scenarios (default 10.0)
  --width MM, --height MM
                      the screen size the driver patches into the descriptor's physical
                      maxima, given together (default 708 x 398); a size that does not fit
                      the 16-bit field is warned about on stderr
  --help, -h          this text
)";
}

}  // namespace yolsim
