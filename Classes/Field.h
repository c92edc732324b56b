#pragma once

// A view of one cell of a table: the text is owned by the table and stays valid only
// until the next FieldByName on the same table.
class CField {
public:
    const char* mpData = nullptr;

    // Decimal integer in the manner of atoi: leading blanks, optional sign, stops at the
    // first character that does not fit, 0 when none fit.
    int AsInt() const;
    // Decimal floating-point in the manner of atof, narrowed to float.
    float AsFloat() const;
    const char* AsString() const { return mpData ? mpData : ""; }
};
