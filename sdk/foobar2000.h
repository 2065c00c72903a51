// Everything a component or the player includes.
#pragma once

#include "sdk/audio.h"
#include "sdk/core_api.h"
#include "sdk/dsp.h"
#include "sdk/entry_points.h"
#include "sdk/host_basics.h"
#include "sdk/metadb.h"
#include "sdk/service.h"
