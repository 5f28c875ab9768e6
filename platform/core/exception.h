#pragma once
// The one error type of the programs: every failure that reaches the user is an
// exception carrying the message that the default error handler shows.
#include <QString>
#include <stdexcept>

class Exception : public std::runtime_error {
public:
    explicit Exception(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& Message() const noexcept { return message_; }

private:
    QString message_;
};

// The text of any exception as the user should see it.
inline QString exceptionMessage(const std::exception& e)
{
    if (auto* own = dynamic_cast<const Exception*>(&e))
        return own->Message();
    return QString::fromLocal8Bit(e.what());
}
