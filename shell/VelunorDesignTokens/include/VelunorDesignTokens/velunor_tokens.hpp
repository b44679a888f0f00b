#pragma once

// Every colour, font and number the views use, as constants.
#include "VelunorDesignTokens/colour_tokens.hpp"
#include "VelunorDesignTokens/metric_tokens.hpp"
#include "VelunorDesignTokens/typography_tokens.hpp"
