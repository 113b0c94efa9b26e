# Writes the archived image fixtures of the offline editor's tests (run from
# this folder). Each image is 512 bytes as a hex image file: 32 lines of 32
# upper-case hex digits, CR LF after each.
def image_file(mem):
    return b"".join(bytes(mem[i:i + 16]).hex().upper().encode() + b"\r\n" for i in range(0, 512, 16))


def w16(mem, a, v):
    mem[a], mem[a + 1] = v >> 8, v & 0xFF


def text(mem, a, s):
    for i, c in enumerate(s.encode("latin-1")):
        mem[a + i] = c


def id_code(mem, code):
    for a, c in zip((46, 47, 182, 183, 184, 250, 251, 368), code.encode("latin-1")):
        mem[a] = c


def base():
    """A converted car without factory identification (AFTM)."""
    m = [0] * 512
    m[2] = 0            # relay NP
    m[4] = 95           # stepper reset position
    w16(m, 6, 700)      # fuel overlap, 1/1200 s
    m[10] = 1           # pumping negative
    m[16], m[17] = 0, 0 # T.P.S. analog, normal
    m[18], m[19] = 20, 230
    m[20], m[21], m[22], m[23], m[24] = 30, 200, 35, 190, 40
    m[25] = 0x30        # T.P.S. not self-adapting
    m[32], m[33], m[34], m[35] = 1, 0, 10, 200
    w16(m, 36, 1000); w16(m, 38, 500); w16(m, 40, 1000)
    w16(m, 50, 850)
    w16(m, 52, 6000); w16(m, 54, 5500)
    w16(m, 56, 1800); w16(m, 58, 2000); w16(m, 60, 1100); w16(m, 62, 1300)
    m[64] = 4           # address of the stepper reset position
    m[80], m[81], m[82], m[83], m[84], m[85] = 90, 110, 85, 115, 95, 120
    m[87], m[88], m[89] = 12, 34, 56
    m[112:119] = [20, 29, 70, 110, 150, 211, 200]
    w16(m, 122, 4); w16(m, 124, 2); w16(m, 126, 3)
    for r in range(8):
        w16(m, 128 + 4 * r, 1500 + 500 * r if r < 6 else 0xFFFF)
        m[130 + 4 * r], m[131 + 4 * r] = 100 + 10 * r, 60 + 5 * r
    m[191] = 46
    m[192], m[193], m[194], m[195], m[196] = 170, 8, 20, 30, 2
    m[200], m[201] = 180, 60
    w16(m, 202, 300); w16(m, 204, 400); w16(m, 206, 500)
    for r in range(5):
        m[208 + 2 * r], m[209 + 2 * r] = 8 + 4 * r, 10 + 2 * r
    m[220], m[221] = 100, 25
    w16(m, 222, 1000)
    m[224], m[226], m[227], m[228], m[229] = 12, 100, 1, 0, 0
    m[232], m[233], m[237], m[238], m[239] = 4, 3, 0, 10, 50
    m[255] = 0xFF       # control mode standard
    for a in range(256, 320):
        m[a] = 0xFF     # no factory zone
    m[320], m[321], m[322] = 60, 100, 150
    w16(m, 323, 1500); w16(m, 325, 2500); w16(m, 327, 3500)
    for i in range(16):
        m[330 + 2 * i], m[329 + 2 * i] = 60 + i, 140 + i
    id_code(m, "\xff" * 8)
    return m


def factory(m, info, extension):
    text(m, 256, "12345678")
    text(m, 264, "L001")
    text(m, 268, "TAVO-ECU")
    text(m, 276, info)
    text(m, 291, "AB123CD   ")
    m[301], m[302] = 0xFF, 0xFF
    text(m, 303, "T")
    text(m, 304, extension)
    m[319] = 0


erased = [0xFF] * 512

soem = base()
factory(soem, "0102345SSSSSSSS", "0001")
id_code(soem, "SSSSSSSS")
m = soem
m[255] = 0x00           # the lambda map
m[80], m[81] = 70, 130  # not read for an image with identification

oem = base()
factory(oem, "0102345ABCDE12R", "    ")
id_code(oem, "ABCDE12R")

for name, mem in (("ERASED", erased), ("AFTM", base()), ("SOEM", soem), ("OEM", oem)):
    with open(name + ".TVO", "wb") as f:
        f.write(image_file(mem))
