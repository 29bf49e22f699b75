// Drives a data block with a program read from the fuzz bytes (appends of every kind, size
// changes, ring reads and writes, copies) and checks every result against a plain model of
// the block: its buffer, its size and its pending pieces.

#include "foundation/VLDataBlock.h"
#include "tests/support/FuzzInput.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace velmora;
using velmora::test::require;

namespace
{

using Bytes = std::vector<std::uint8_t>;

/** What the block must hold. */
struct Model
{
    // Only the first `size` bytes are content. The bytes after them are kept, not cleared, because
    // setSize and truncate can raise `size` over them again.
    Bytes buffer; // its size is the capacity
    std::int32_t size = 0;
    std::vector<Bytes> pending;

    std::int32_t pendingLength() const
    {
        std::int32_t total = 0;
        for (const Bytes& piece : pending)
        {
            total += static_cast<std::int32_t>(piece.size());
        }
        return total;
    }
    // Copies into the buffer only when nothing is waiting and the piece fits whole. With capacity
    // 10 and size 6, four bytes go straight in, but five wait, and a single byte appended after
    // those five must wait too or it would overtake them.
    void append(const std::uint8_t* bytes, std::int32_t length)
    {
        if (length <= 0)
        {
            return;
        }
        if (pending.empty() && static_cast<std::int32_t>(buffer.size()) - size >= length)
        {
            std::copy(bytes, bytes + length, buffer.begin() + size);
            size += length;
        }
        else
        {
            pending.emplace_back(bytes, bytes + length);
        }
    }
    // Grows to exactly the bytes needed, with no spare room, since requireSame compares
    // capacities. Capacity 10 and size 6 with pieces of 5 and 1 waiting become capacity 12 and
    // size 12.
    void consolidate()
    {
        if (pending.empty())
        {
            return;
        }
        const std::size_t needed = static_cast<std::size_t>(size + pendingLength());
        if (buffer.size() < needed)
        {
            Bytes grown(needed, 0);
            std::copy(buffer.begin(), buffer.begin() + size, grown.begin());
            buffer.swap(grown);
        }
        for (const Bytes& piece : pending)
        {
            std::copy(piece.begin(), piece.end(), buffer.begin() + size);
            size += static_cast<std::int32_t>(piece.size());
        }
        pending.clear();
    }
    // Expected result of a ring read: the byte position wraps at `size`, not at the capacity. With
    // size 10, index 3 and three elements of 4 bytes, it starts at 12 % 10 = 2 and gives bytes 2
    // to 9, then 0 to 3. An empty block leaves the 0xA5 filler in place. The index must not be
    // negative.
    Bytes ring(std::int32_t index, std::int32_t count, std::int32_t elementSize) const
    {
        Bytes out(static_cast<std::size_t>(count * elementSize), 0xA5);
        if (size > 0)
        {
            const std::size_t start = static_cast<std::size_t>(index * elementSize % size);
            for (std::size_t i = 0; i < out.size(); ++i)
            {
                out[i] = buffer[(start + i) % static_cast<std::size_t>(size)];
            }
        }
        return out;
    }
};

// Takes the model with its pieces still waiting, so the block must not join its own pieces, and so
// grow, at a moment when the model does not.
void requireSame(VLDataBlock& block, Model& model)
{
    require(block.getTotalSize() == model.size + model.pendingLength());
    require(block.getCapacity() == static_cast<std::int32_t>(model.buffer.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    test::FuzzBytes program(data, size);
    Model model;
    VLDataBlock block;
    const std::uint8_t first = program.byte();
    if (first & 1)
    {
        const std::int32_t capacity = program.byte();
        block = VLDataBlock(capacity);
        model.buffer.assign(static_cast<std::size_t>(capacity), 0);
    }
    while (!program.empty())
    {
        switch (program.byte() % 12)
        {
        case 0:
        case 1:
        {
            std::int32_t length = program.byte();
            const std::uint8_t* bytes = program.take(length);
            // The program's bytes outlive the block, so they may be borrowed.
            if (program.byte() & 1)
            {
                block.appendReference(bytes, length);
            }
            else
            {
                block.append(bytes, length);
            }
            model.append(bytes, length);
            break;
        }
        case 2:
        {
            // The remainder keeps the sign, so a length can be negative; the vector is clamped to
            // 0 while the model still gets the raw length and ignores it.
            const std::int32_t length = program.int16() % 2048;
            block.appendZeros(length);
            const Bytes zeros(static_cast<std::size_t>(std::max(length, 0)), 0);
            model.append(zeros.data(), length);
            break;
        }
        case 3:
        {
            const std::int32_t n = program.int16();
            const std::uint8_t* p = block.setSize(n);
            // Joining comes first because it can raise the capacity that `n` is judged by, and 0
            // stands for that whole capacity. From capacity 10, size 6 and 5 bytes waiting,
            // setSize(0) gives size 11, while setSize(12) returns null and still leaves the pieces
            // joined at size 11.
            model.consolidate();
            const std::int32_t wanted = n == 0 ? static_cast<std::int32_t>(model.buffer.size()) : n;
            if (wanted < 0 || wanted > static_cast<std::int32_t>(model.buffer.size()))
            {
                require(p == nullptr);
            }
            else
            {
                model.size = wanted;
                require(wanted == 0 ||
                        std::memcmp(p, model.buffer.data(), static_cast<std::size_t>(wanted)) == 0);
            }
            break;
        }
        case 4:
        {
            const std::int32_t index = program.int16();
            const std::int32_t elementSize = program.byte() % 9;
            std::int32_t count = 0;
            const std::uint8_t* p = block.pointerAt(index, elementSize, &count);
            model.consolidate();
            if (p != nullptr)
            {
                // A null result is accepted for every request; only a pointer that is given out is
                // checked. It must come with at least one whole element, and all `count` elements
                // must lie inside the content.
                require(count > 0 && index >= 0 && elementSize > 0);
                const std::size_t offset = static_cast<std::size_t>(index * elementSize);
                const std::size_t bytes = static_cast<std::size_t>(count * elementSize);
                require(offset + bytes <= static_cast<std::size_t>(model.size));
                require(std::memcmp(p, model.buffer.data() + offset, bytes) == 0);
            }
            break;
        }
        case 5:
        case 6:
        {
            const bool writing = program.byte() & 1;
            const std::int32_t index = program.int16();
            const std::int32_t count = program.byte() % 80;
            const std::int32_t elementSize = program.byte() % 9;
            if (index < 0 || elementSize == 0)
            {
                // A refused read leaves the output alone and the waiting pieces too: the model is
                // not consolidated on this path, so the check after the switch would catch a grown
                // buffer.
                Bytes untouched(16, 0x5A);
                block.read(untouched.data(), index, count, elementSize);
                require(untouched == Bytes(16, 0x5A));
                break;
            }
            if (writing)
            {
                std::int32_t length = count * elementSize;
                const std::uint8_t* source = program.take(length);
                // Computed from `length` as it stands after the take, dropping a partial last
                // element: 20 bytes of 8-byte elements write 2 elements, 16 bytes.
                const std::int32_t whole = length / elementSize;
                block.write(source, index, whole, elementSize);
                model.consolidate();
                if (model.size > 0)
                {
                    const std::size_t start =
                        static_cast<std::size_t>(index * elementSize % model.size);
                    for (std::int32_t i = 0; i < whole * elementSize; ++i)
                    {
                        model.buffer[(start + static_cast<std::size_t>(i)) %
                                     static_cast<std::size_t>(model.size)] = source[i];
                    }
                }
            }
            else
            {
                // Unlike a write, a read does not join the waiting pieces: it wraps within the
                // bytes already in the buffer, and the model is left unconsolidated.
                Bytes out(static_cast<std::size_t>(count * elementSize), 0xA5);
                block.read(out.data(), index, count, elementSize);
                require(out == model.ring(index, count, elementSize));
            }
            break;
        }
        case 7:
        {
            const std::int32_t n = program.int16();
            const std::int32_t result = block.truncate(n);
            model.consolidate();
            // The limit is the capacity, not the current size, so truncate can also lengthen. With
            // capacity 10 and size 6, truncate(8) gives 8, while truncate(10) or a negative value
            // leaves 6.
            if (n >= 0 && n < static_cast<std::int32_t>(model.buffer.size()))
            {
                model.size = n;
            }
            require(result == model.size);
            break;
        }
        case 8:
        {
            const std::int32_t capacity = block.zeroFill();
            model.consolidate();
            require(capacity == static_cast<std::int32_t>(model.buffer.size()));
            std::fill(model.buffer.begin(), model.buffer.end(), 0);
            model.size = capacity;
            break;
        }
        case 9:
        {
            const bool freeBuffer = program.byte() & 1;
            // Waiting pieces are dropped without being joined, so the capacity does not grow; if
            // the buffer is kept, its old bytes stay and a later setSize can show them.
            block.clear(freeBuffer);
            model.pending.clear();
            model.size = 0;
            if (freeBuffer)
            {
                model.buffer.clear();
            }
            break;
        }
        case 10:
        {
            // A copy holds the consolidated bytes only; an assigned block holds everything.
            VLDataBlock copy(block);
            require(copy.getTotalSize() == model.size);
            Bytes copied(static_cast<std::size_t>(model.size));
            copy.read(copied.data(), 0, model.size, 1);
            require(std::equal(copied.begin(), copied.end(), model.buffer.begin()));
            VLDataBlock assigned;
            assigned = block;
            require(assigned.getTotalSize() == block.getTotalSize());
            const std::int32_t total = assigned.getTotalSize();
            const std::uint8_t* bytes = assigned.setSize(total);
            // Joins a copy of the model, because `block` itself still has its pieces waiting and
            // the check after the switch expects that.
            Model joined = model;
            joined.consolidate();
            // A total of 0 has to be skipped: setSize(0) asks for the full capacity, not for an
            // empty block.
            require(total == 0 ||
                    std::memcmp(bytes, joined.buffer.data(), static_cast<std::size_t>(total)) == 0);
            break;
        }
        default:
            block.consolidate();
            model.consolidate();
            break;
        }
        requireSame(block, model);
    }
    return 0;
}
