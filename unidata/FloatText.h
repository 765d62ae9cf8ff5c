// How a signal value or a limit is written in the texts handed to the host.
#pragma once

#include <string>

#include <boost/lexical_cast.hpp>

// Nine significant digits ("%.9g" of the value widened to double), so that the
// text reads back as the same float; "nan" and "inf" keep their sign.
inline std::string floatText(float value) { return boost::lexical_cast<std::string>(value); }
