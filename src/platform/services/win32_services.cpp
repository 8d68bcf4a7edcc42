/*
 * Implements the ANSI service control calls and the wide service program calls on top of the
 * machine's ServiceManager. Handles for the manager and for services are ScObject entries in the
 * machine's handle table, carrying the rights resolved when they were opened. Each control call
 * first looks its handle up, checks its kind and right, then forwards by service name. Results
 * come back in the Win32 way, with the error in the last-error value, which is set to
 * ERROR_SUCCESS on success too. The program-side calls pass the dispatcher table, handler and
 * status straight to the manager, converting wide names to ASCII.
 */
#include "platform/services/win32_services.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/core/machine.h"
#include "platform/core/win32_base.h"
#include "platform/services/service_manager.h"
#include "platform/services/wide_text.h"

namespace platform::win32 {

namespace {

using services::ServiceManager;

// What an SC_HANDLE stands for: the manager, or one service, with the rights it was opened with.
struct ScObject {
    // True for a handle from OpenSCManagerA, which has no service name.
    bool manager = false;
    std::string service;
    DWORD access = 0;
};

// Generic rights as the manager and services map them.
DWORD ManagerRights(DWORD access) {
    // Specific rights in the low 16 bits are kept as asked, and each generic bit adds its own set;
    // for example, GENERIC_READ gives connect and enumerate.
    DWORD rights = access & 0xFFFF;
    if (access & (GENERIC_ALL)) {
        rights |= SC_MANAGER_ALL_ACCESS;
    }
    if (access & GENERIC_READ) {
        rights |= SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE;
    }
    if (access & GENERIC_WRITE) {
        rights |= SC_MANAGER_CREATE_SERVICE;
    }
    if (access & GENERIC_EXECUTE) {
        rights |= SC_MANAGER_CONNECT | SC_MANAGER_LOCK;
    }
    return rights;
}

DWORD ServiceRights(DWORD access) {
    DWORD rights = access & 0xFFFF;
    if (access & GENERIC_ALL) {
        // Only the low 16 bits of SERVICE_ALL_ACCESS are added, so GENERIC_ALL yields every
        // specific service right but no standard rights.
        rights |= SERVICE_ALL_ACCESS & 0xFFFF;
    }
    if (access & GENERIC_READ) {
        rights |= SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_INTERROGATE |
                  SERVICE_ENUMERATE_DEPENDENTS;
    }
    if (access & GENERIC_WRITE) {
        rights |= SERVICE_CHANGE_CONFIG;
    }
    if (access & GENERIC_EXECUTE) {
        rights |= SERVICE_START | SERVICE_STOP | SERVICE_PAUSE_CONTINUE;
    }
    return rights;
}

ServiceManager& Manager() {
    return ThisMachine().Component<ServiceManager>();
}

std::shared_ptr<ScObject> Lookup(SC_HANDLE handle) {
    return ThisMachine().Handles().Get<ScObject>(reinterpret_cast<std::uintptr_t>(handle));
}

SC_HANDLE Publish(ScObject object) {
    // Sets ERROR_SUCCESS before inserting; the handle value is the table's key.
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<SC_HANDLE>(
        ThisMachine().Handles().Insert(std::make_shared<ScObject>(std::move(object))));
}

template <class T>
T Fail(DWORD error, T result) {
    SetLastError(error);
    return result;
}

BOOL Result(DWORD error) {
    // Sets the last error even on success.
    SetLastError(error);
    return error == ERROR_SUCCESS ? TRUE : FALSE;
}

// The service behind a handle when the handle holds the right; null with the error set.
std::shared_ptr<ScObject> ServiceWithRight(SC_HANDLE handle, DWORD right) {
    auto object = Lookup(handle);
    // A manager handle passed where a service handle is expected counts as invalid, not as lacking
    // access.
    if (object == nullptr || object->manager) {
        return Fail<std::shared_ptr<ScObject>>(ERROR_INVALID_HANDLE, nullptr);
    }
    // Every bit of right must be held, so a right of 0 always passes.
    if ((object->access & right) != right) {
        return Fail<std::shared_ptr<ScObject>>(ERROR_ACCESS_DENIED, nullptr);
    }
    return object;
}

std::shared_ptr<ScObject> ManagerWithRight(SC_HANDLE handle, DWORD right) {
    auto object = Lookup(handle);
    if (object == nullptr || !object->manager) {
        return Fail<std::shared_ptr<ScObject>>(ERROR_INVALID_HANDLE, nullptr);
    }
    if ((object->access & right) != right) {
        return Fail<std::shared_ptr<ScObject>>(ERROR_ACCESS_DENIED, nullptr);
    }
    return object;
}

DWORD ControlRight(DWORD control) {
    // The access right a control needs; any other code, valid or not, needs the user-defined
    // right, and Control then refuses the invalid ones.
    switch (control) {
        case SERVICE_CONTROL_STOP:
            return SERVICE_STOP;
        case SERVICE_CONTROL_PAUSE:
        case SERVICE_CONTROL_CONTINUE:
            return SERVICE_PAUSE_CONTINUE;
        case SERVICE_CONTROL_INTERROGATE:
            return SERVICE_INTERROGATE;
        default:
            return 0x0100;  // SERVICE_USER_DEFINED_CONTROL
    }
}

}  // namespace

// --- Service control manager ---------------------------------------------------------------------

SC_HANDLE OpenSCManagerA(LPCSTR machineName, LPCSTR databaseName, DWORD access) {
    if (machineName != nullptr && machineName[0] != '\0') {
        return Fail<SC_HANDLE>(ERROR_INVALID_NAME, nullptr);  // no other machine is reachable
    }
    // A null database name or "ServicesActive" is accepted.
    if (databaseName != nullptr && std::string_view(databaseName) != "ServicesActive") {
        return Fail<SC_HANDLE>(ERROR_INVALID_NAME, nullptr);
    }
    // Connect is always granted, so the handle can open services.
    return Publish(ScObject{true, {}, ManagerRights(access) | SC_MANAGER_CONNECT});
}

SC_HANDLE OpenServiceA(SC_HANDLE manager, LPCSTR serviceName, DWORD access) {
    if (ManagerWithRight(manager, SC_MANAGER_CONNECT) == nullptr) {
        return nullptr;
    }
    if (serviceName == nullptr) {
        return Fail<SC_HANDLE>(ERROR_INVALID_NAME, nullptr);
    }
    // Only the service's existence is checked here; the handle keeps the name as the caller gave
    // it.
    const auto config = Manager().Config(serviceName);
    if (!config) {
        return Fail<SC_HANDLE>(ERROR_SERVICE_DOES_NOT_EXIST, nullptr);
    }
    return Publish(ScObject{false, config->name, ServiceRights(access)});
}

SC_HANDLE CreateServiceA(SC_HANDLE manager, LPCSTR serviceName, LPCSTR displayName, DWORD access,
                         DWORD serviceType, DWORD startType, DWORD, LPCSTR binaryPathName, LPCSTR,
                         LPDWORD, LPCSTR, LPCSTR, LPCSTR) {
    if (ManagerWithRight(manager, SC_MANAGER_CREATE_SERVICE) == nullptr) {
        return nullptr;
    }
    // The error control, load order, tag, dependency and account arguments are not used.
    if (serviceName == nullptr || binaryPathName == nullptr) {
        return Fail<SC_HANDLE>(ERROR_INVALID_PARAMETER, nullptr);
    }
    services::ServiceConfig config;
    config.name = serviceName;
    // A null display name becomes empty, which Create replaces with the service name.
    config.displayName = displayName != nullptr ? displayName : "";
    config.type = serviceType;
    config.startType = startType;
    config.imagePath = binaryPathName;
    const DWORD error = Manager().Create(config);
    if (error != ERROR_SUCCESS) {
        return Fail<SC_HANDLE>(error, nullptr);
    }
    return Publish(ScObject{false, config.name, ServiceRights(access)});
}

BOOL StartServiceA(SC_HANDLE service, DWORD, LPCSTR*) {
    auto object = ServiceWithRight(service, SERVICE_START);
    if (object == nullptr) {
        return FALSE;
    }
    // Start arguments are ignored; the call blocks until the program's dispatcher connects or the
    // wait times out.
    return Result(Manager().Start(object->service));
}

BOOL QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status) {
    auto object = ServiceWithRight(service, SERVICE_QUERY_STATUS);
    if (object == nullptr) {
        return FALSE;
    }
    if (status == nullptr) {
        return Result(ERROR_INVALID_PARAMETER);
    }
    return Result(Manager().Query(object->service, *status));
}

BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status) {
    auto object = ServiceWithRight(service, ControlRight(control));
    if (object == nullptr) {
        return FALSE;
    }
    // A null status pointer still works: the status goes into a scratch value.
    SERVICE_STATUS ignored{};
    return Result(
        Manager().Control(object->service, control, status != nullptr ? *status : ignored));
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
    // Only service control handles are closed here; handles of other kinds fail.
    if (Lookup(handle) == nullptr) {
        return Result(ERROR_INVALID_HANDLE);
    }
    return ThisMachine().Handles().Close(reinterpret_cast<std::uintptr_t>(handle))
               ? Result(ERROR_SUCCESS)
               : Result(ERROR_INVALID_HANDLE);
}

// --- Service programs ----------------------------------------------------------------------------

BOOL StartServiceCtrlDispatcherW(const SERVICE_TABLE_ENTRYW* table) {
    if (table == nullptr) {
        return Result(ERROR_INVALID_PARAMETER);
    }
    std::vector<services::ServiceMainFunction> mains;
    // The table ends at the first entry with a null name; an empty table reaches RunDispatcher
    // with no mains, which refuses to connect.
    for (const SERVICE_TABLE_ENTRYW* entry = table; entry->lpServiceName != nullptr; ++entry) {
        if (entry->lpServiceProc == nullptr) {
            return Result(ERROR_INVALID_PARAMETER);
        }
        // argv[0] is the service's name, as the manager passes it.
        mains.push_back([procedure = entry->lpServiceProc,
                         name = std::u16string(entry->lpServiceName)]() mutable {
            // Makes a fresh NUL-terminated copy for each call, since the procedure receives a
            // non-const argv.
            std::vector<WCHAR> text(name.begin(), name.end());
            text.push_back(u'\0');
            LPWSTR argv[] = {text.data(), nullptr};
            procedure(1, argv);
        });
    }
    // Blocks the calling thread until the service reports stopped; only the first entry's
    // procedure runs.
    return Result(Manager().RunDispatcher(mains));
}

SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerW(LPCWSTR serviceName, LPHANDLER_FUNCTION handler) {
    if (serviceName == nullptr || handler == nullptr) {
        return Fail<SERVICE_STATUS_HANDLE>(ERROR_INVALID_PARAMETER, nullptr);
    }
    DWORD error = ERROR_SUCCESS;
    // The wide name is narrowed to ASCII; RegisterHandler checks only that it is not empty.
    const std::uintptr_t handle = Manager().RegisterHandler(
        services::NarrowText(serviceName), [handler](std::uint32_t control) { handler(control); },
        error);
    SetLastError(error);
    // A 0 handle becomes a null handle on failure, with the error already set.
    return reinterpret_cast<SERVICE_STATUS_HANDLE>(handle);
}

BOOL SetServiceStatus(SERVICE_STATUS_HANDLE handle, LPSERVICE_STATUS status) {
    if (status == nullptr) {
        return Result(ERROR_INVALID_PARAMETER);
    }
    return Result(Manager().SetStatus(reinterpret_cast<std::uintptr_t>(handle), *status));
}

}  // namespace platform::win32
