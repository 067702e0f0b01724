// The whole public interface of the LHA codec.
#pragma once

#include "lha/crc16.h"
#include "lha/decoder.h"
#include "lha/encoder.h"
#include "lha/error.h"
#include "lha/header.h"
#include "lha/method.h"
#include "lha/path.h"
#include "lha/reader.h"
#include "lha/stream.h"
#include "lha/writer.h"
