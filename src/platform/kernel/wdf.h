// The driver framework in one include, as a driver sees it.
#pragma once

#include "platform/kernel/error_log.h"
#include "platform/kernel/kernel_services.h"
#include "platform/kernel/kernel_sync.h"
#include "platform/kernel/ntstatus.h"
#include "platform/kernel/wdf_device.h"
#include "platform/kernel/wdf_driver.h"
#include "platform/kernel/wdf_io_target.h"
#include "platform/kernel/wdf_memory.h"
#include "platform/kernel/wdf_object.h"
#include "platform/kernel/wdf_queue.h"
#include "platform/kernel/wdf_registry.h"
#include "platform/kernel/wdf_request.h"
#include "platform/kernel/wdf_timer.h"
