#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstddef>

// The hash of member names that the reader, large objects and the records look names up by, in
// place of Qt's qHash: a multiply-and-fold hash of our own, under a random key drawn once per
// process and masked into every factor, so that no answer can choose names that collide.
//
// Why not qHash: Qt 6.4 hashes with a random seed per process, and its seeded hash of a short string
// costs 100-170 ns on x86-64 machines with AVX-512 and VAES; reading an order takes some 80 name
// lookups. Measured on the names of an order (18 names, 2 to 18 bytes): Qt's seeded hash 15-45 ns a
// name on this project's build machine (AVX-512 and VAES, under load), this one 7-15 ns. With a
// fixed seed Qt's hash is fast, but anyone can compute it, so a hostile answer could flood a table
// with colliding names.
struct JsonNameHash
{
    std::size_t operator()(QByteArrayView bytes) const noexcept;
    std::size_t operator()(QStringView text) const noexcept; // of its UTF-16 units
    std::size_t operator()(const QString &text) const noexcept { return (*this)(QStringView(text)); }
};
