// Everything a component or the host includes.
#pragma once

#include "sdk/componentversion.h"
#include "sdk/core_api.h"
#include "sdk/dsp.h"
#include "sdk/host_objects.h"
#include "sdk/initquit.h"
#include "sdk/play_callback.h"
#include "sdk/service.h"
