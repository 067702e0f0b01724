// The whole public interface of the LHA codec.
#pragma once

#include "lha/crc16.hpp"
#include "lha/decoder.hpp"
#include "lha/encoder.hpp"
#include "lha/error.hpp"
#include "lha/header.hpp"
#include "lha/method.hpp"
#include "lha/path.hpp"
#include "lha/reader.hpp"
#include "lha/stream.hpp"
#include "lha/writer.hpp"
