#pragma once

#include "foundation/VLSmartPtr.h"
#include "foundation/VLString.h"

#include <cstdint>

namespace velmora
{

/** Result codes returned by operations that report failure without throwing.

    A result code is a signed 32-bit integer; 1 means success. Bool-returning operations
    report failure as false instead. Further codes of the same kind belong to the render
    engine, the banks and the shell and are declared next to their operations. */
constexpr std::int32_t kResultSuccess = 1;
/** Not done yet: call again later (an event handler asks to get its event again). */
constexpr std::int32_t kResultCallAgain = 3;
/** Nothing found or nothing to do (an empty event queue, a tap that is not registered). */
constexpr std::int32_t kResultNothingToDo = 6;
/** A control binding was set on a node's input. */
constexpr std::int32_t kResultControlBindingSet = 7;
/** No node with the given object id. */
constexpr std::int32_t kResultNodeNotFound = 12;
/** Bad argument (for example a data tap asked of an operator without outputs). */
constexpr std::int32_t kResultBadArgument = 13;
/** Bad parameter index, or a parameter value out of range. */
constexpr std::int32_t kResultBadParameter = 17;
/** Value out of range for the output operator's real parameters. */
constexpr std::int32_t kResultValueOutOfRange = 24;

/** Codes carried by a thrown VLException. */
/** Malformed or unusable data; the message begins "Error:  " (two spaces). */
constexpr std::int32_t kErrorMalformedData = 9;
/** A file permission problem, or a file that cannot be created. */
constexpr std::int32_t kErrorFilePermission = 12;
/** An input or output failure while reading or writing a file. */
constexpr std::int32_t kErrorFileIo = 13;
/** Read access to a file is not allowed. */
constexpr std::int32_t kErrorFileReadDenied = 15;
/** The file does not exist. */
constexpr std::int32_t kErrorFileNotFound = 16;
/** The file's checksum is incorrect. */
constexpr std::int32_t kErrorChecksum = 17;

/** The one exception type of the system: an integer code and a message.

    Thrown by value only by loaders and file code, and caught by the operation that began
    the load or the file access; everything else reports failure through result codes.
    Copies share one message string (the message is held through a VLSmartPtr), so
    throwing and rethrowing never copies the text.

    Any thread; an exception object belongs to the thread that caught it. */
class VLException
{
public:
    /** Keeps the code and makes a new message string from the text (a null text gives an
        empty message). Fails only when memory runs out. */
    VLException(std::int32_t code, const char* message);
    /** Copies the code and shares the message. */
    VLException(const VLException& other) = default;
    VLException& operator=(const VLException& other) = default;
    virtual ~VLException() = default;

    /** The code given at construction. */
    std::int32_t getCode() const { return code; }
    /** The message, shared with every copy of this exception (not a copy of the text). */
    VLSmartPtr<VLString> getMessage() const { return message; }

private:
    std::int32_t code;
    VLSmartPtr<VLString> message;
};

} // namespace velmora
