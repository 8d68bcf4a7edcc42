// The program's entry, the service's one pass and its control handler.
#include "linkfitter/linkfitter.h"
#include "platform/core/machine.h"
#include "service_base/service_status.h"

namespace linkfitter {

namespace {

services::ServiceStatus& Status() {
    return platform::ThisProcess().Local<services::ServiceStatus>();
}

}  // namespace

int main() {
    if (!services::RunServiceDispatcher(u"Linkfitter", ServiceMain)) {
        WriteEventLog("Register Service Main Failed");
    }
    return 0;
}

void ServiceCtrlHandler(DWORD control) {
    // The pass runs on after a stop and reports stopped when it ends.
    Status().OnControl(control, SERVICE_STOP_PENDING);
}

void ServiceMain(DWORD, LPWSTR*) {
    const services::ServicePause pause;
    if (!Status().Start(u"Linkfitter", ServiceCtrlHandler)) {
        WriteEventLog("Register Service Controler Failed in Func(%s)\n", "ServiceMain");
        return;
    }
    pause.For(3000);
    if (CreateSerialDevices() != 0) {
        WriteEventLog("Create Device Failed ");
    }
    pause.For(3000);
    if (!Status().Report(SERVICE_STOPPED, 0)) {
        WriteEventLog("Set service stop failed(0x%x)\n", GetLastError());
    }
}

}  // namespace linkfitter
