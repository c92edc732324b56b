#pragma once

#include <cstddef>
#include <string>

// The classes a table column may name, each with the function that makes one, in the order
// they are compared. The family's factory, the start-up content check and the test that holds
// the docs to it all read the one list, so a new class is one row.
template <class Base>
class CClassRegistry {
public:
    struct SEntry {
        const char* mstrName; // as the table writes it
        const char* mstrNote; // what it is, for people ("" when the name says it)
        Base* (*mpMake)();
    };

    template <class T>
    static Base* Make()
    {
        return new T();
    }

    template <std::size_t N>
    constexpr explicit CClassRegistry(const SEntry (&entries)[N]) : mpEntries(entries), mnCount(static_cast<int>(N))
    {
    }

    int Count() const { return mnCount; }
    const SEntry& At(int index) const { return mpEntries[index]; }
    // The position of `name`, -1 when it is none of them.
    int Index(const std::string& name) const
    {
        for (int i = 0; i < mnCount; ++i)
            if (name == mpEntries[i].mstrName) return i;
        return -1;
    }
    // A new object of the class `name` (the caller holds its one reference), nullptr when
    // it is none of them.
    Base* Create(const std::string& name) const
    {
        const int i = Index(name);
        return i < 0 ? nullptr : mpEntries[i].mpMake();
    }
    // The names with their notes, as messages and the docs list them: "0 standing, 1 flying".
    std::string Listed() const
    {
        std::string out;
        for (int i = 0; i < mnCount; ++i) {
            if (i > 0) out += ", ";
            out += mpEntries[i].mstrName;
            if (*mpEntries[i].mstrNote) out += std::string(" ") + mpEntries[i].mstrNote;
        }
        return out;
    }

private:
    const SEntry* mpEntries;
    int mnCount;
};
