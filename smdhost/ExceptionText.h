// What an exception caught with catch (...) says.
#pragma once

#include <exception>
#include <string>

namespace smdhost {

inline std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

}  // namespace smdhost
