// Marks the functions the library publishes under their own names; everything else stays hidden.
#pragma once

#define YOLLIB_API extern "C" __attribute__((visibility("default")))
