// The drawing factories of one save, shared by every overlay of its pages. Created on first use
// by the overlay code and released with the record.
#pragma once

struct Raster {};
