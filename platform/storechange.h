#pragma once
// Property setters that act only on a change: stores the value and tells whether it differed.
template <class T>
bool StoreChange(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}
