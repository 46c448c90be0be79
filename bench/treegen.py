"""What the benchmark's generated trees are made of (bench/archiver.sh, bench/compare-builds.sh):
text that reads like an office's records, and the large files that fill a tree up to its size.
Every function draws from the caller's random generator, in a fixed order, so a tree is the same
for the same seed."""

WORDS = ("cliente conta nota fiscal valor total saldo relatório endereço data pagamento "
         "fornecedor produto quantidade imposto desconto 2026 dezembro backup").split()


def text(rng, n):
    """n bytes of lines of words and numbers."""
    out, size = [], 0
    while size < n:
        line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(4, 14))) + \
               f" {rng.randint(0, 99999):05d}\n"
        out.append(line)
        size += len(line)
    return "".join(out).encode()[:n]


def large_files(folder, rest, rng, block):
    """`rest` bytes in four files in `folder`: two of text cut from `block`, noise, and records
    (35, 25, 25 and 15 %)."""
    import os

    def large_text(f, n):
        while n > 0:
            k = min(n, len(block))
            start = rng.randrange(0, len(block) - k + 1)
            f.write(block[start:start + k])
            n -= k

    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "texto1.txt"), "wb") as f:
        large_text(f, rest * 35 // 100)
    with open(os.path.join(folder, "texto2.txt"), "wb") as f:
        large_text(f, rest * 25 // 100)
    with open(os.path.join(folder, "ruido.bin"), "wb") as f:
        n = rest * 25 // 100
        while n > 0:
            k = min(n, 1 << 24)
            f.write(rng.randbytes(k))
            n -= k
    with open(os.path.join(folder, "registros.dat"), "wb") as f:
        n = rest - rest * 85 // 100
        while n > 0:
            rec = b"".join(rng.randint(0, 5000).to_bytes(4, "little") + bytes(12)
                           for _ in range(4096))
            f.write(rec[:n])
            n -= len(rec)


def invoices(root, count, rng):
    """`count` invoice-like XML files of about 50 bytes, 500 to a folder, under root/Dados: the
    tree where the bytes of an entry's headers outweigh its data."""
    import os
    for i in range(count):
        d = os.path.join(root, "Dados", f"notas{i // 500:04d}")
        if i % 500 == 0:
            os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, f"nfe{i:07d}.xml"), "wb") as f:
            f.write(f'<nfe n="{i:07d}" cnpj="{rng.randrange(10**14):014d}" '
                    f'v="{rng.randrange(10**6) / 100:.2f}"/>\n'.encode())
