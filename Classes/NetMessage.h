#pragma once

#include <string>

#include "engine/base/Ref.h"

// One reply of the local server. Created holding one reference, which the mailbox takes
// over; whoever pops it releases it.
class CNetMessage : public qe::Ref {
public:
    // Wire header, byte by byte: 4 bytes, 1 byte, 4 bytes, the body length (4 bytes, most
    // significant first), 4 bytes. The local server leaves it zero and nobody reads it.
    static constexpr int kHeaderSize = 17;
    static constexpr int kLengthOffset = 9;

    CNetMessage() = default;
    explicit CNetMessage(std::string body) : mstrData(std::move(body)) {}

    // The header's length field.
    int GetDataLen() const;

    unsigned char mHeader[kHeaderSize] = {};
    std::string mstrData;
};
