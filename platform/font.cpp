/*
 * Keeps a font's five properties and reports changes through OnChange: each setter calls Changed
 * only when StoreChange returns true, while Assign copies every property and calls Changed once,
 * even when nothing differed.
 */
#include "font.h"

#include "storechange.h"

void TFont::SetName(const QString& name)
{
    if (StoreChange(name_, name))
        Changed();
}

void TFont::SetHeight(int height)
{
    if (StoreChange(height_, height))
        Changed();
}

void TFont::SetStyle(TFontStyles style)
{
    if (StoreChange(style_, style))
        Changed();
}

void TFont::SetColor(TColor color)
{
    if (StoreChange(color_, color))
        Changed();
}

void TFont::SetCharset(int charset)
{
    if (StoreChange(charset_, charset))
        Changed();
}

void TFont::Assign(const TFont& source)
{
    name_ = source.name_;
    height_ = source.height_;
    style_ = source.style_;
    color_ = source.color_;
    charset_ = source.charset_;
    Changed();
}

void TFont::Changed()
{
    if (OnChange)
        OnChange(*this);
}
