// The run-time failure of the program: an exception carrying the error number that the
// error handler reacts to, and the name the error concerns (a file name, say).
#pragma once

#include <stdexcept>
#include <string>

namespace tez {

class AppError : public std::runtime_error {
public:
    AppError(int number, const std::string &message, std::string concerns = {})
        : std::runtime_error(message), number_(number), concerns_(std::move(concerns)) {}
    int number() const { return number_; }
    // The name the error concerns ("(p)" of the handler's messages), may be empty.
    const std::string &concerns() const { return concerns_; }

private:
    int number_;
    std::string concerns_;
};

} // namespace tez
