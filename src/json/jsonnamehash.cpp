#include "jsonnamehash.h"

#include <QRandomGenerator>
#include <QtEndian>

#include <cstring>

namespace {

struct Key
{
    quint64 k0;
    quint64 k1; // odd, so that no factor it masks is zero for every key
};

// Drawn on first use, so that tables built while the program starts hash as every later lookup.
const Key &key()
{
    static const Key drawn{QRandomGenerator::system()->generate64(), QRandomGenerator::system()->generate64() | 1};
    return drawn;
}

// The 128-bit product of a and b, its halves folded together.
inline quint64 mix(quint64 a, quint64 b)
{
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return quint64(product) ^ quint64(product >> 64);
}

template <typename Word> inline quint64 load(const uchar *p)
{
    Word word;
    std::memcpy(&word, p, sizeof word);
    return qFromLittleEndian(word);
}

// Sixteen bytes at a time, each block's two words masked by the key before they are multiplied, so
// that no text can choose the factors; the last block's words may overlap, and the length goes into
// the last product.
std::size_t hashBytes(const uchar *p, std::size_t size)
{
    const Key &k = key();
    quint64 h = k.k0;
    std::size_t left = size;
    for (; left > 16; left -= 16, p += 16)
        h = mix(load<quint64>(p) ^ k.k1, load<quint64>(p + 8) ^ h);
    quint64 a = 0, b = 0;
    if (left > 8) {
        a = load<quint64>(p);
        b = load<quint64>(p + left - 8);
    } else if (left >= 4) {
        a = load<quint32>(p);
        b = load<quint32>(p + left - 4);
    } else if (left > 0) {
        a = quint64(p[0]) << 16 | quint64(p[left / 2]) << 8 | p[left - 1];
    }
    h = mix(a ^ k.k1, b ^ h);
    return std::size_t(mix(h ^ k.k0, quint64(size) ^ k.k1));
}

} // namespace

std::size_t JsonNameHash::operator()(QByteArrayView bytes) const noexcept
{
    return hashBytes(reinterpret_cast<const uchar *>(bytes.data()), std::size_t(bytes.size()));
}

std::size_t JsonNameHash::operator()(QStringView text) const noexcept
{
    return hashBytes(reinterpret_cast<const uchar *>(text.utf16()), std::size_t(text.size()) * 2);
}
