/*
 * Puts the header's length together from four bytes: 0, 0, 1, 2 give 258.
 */
#include "NetMessage.h"

int CNetMessage::GetDataLen() const
{
    const unsigned char* p = mHeader + kLengthOffset;
    return static_cast<int>((static_cast<unsigned>(p[0]) << 24) | (static_cast<unsigned>(p[1]) << 16) |
                            (static_cast<unsigned>(p[2]) << 8) | static_cast<unsigned>(p[3]));
}
