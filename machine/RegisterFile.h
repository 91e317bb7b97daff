#pragma once

#include <cstdint>

// One 64-bit machine register with the narrower views the instructions use.
// The host is little-endian, so word 0 is the low half.
union alignas(8) MipsRegister {
    uint64_t UDW;
    int64_t DW;
    uint32_t UW[2];
    int32_t W[2];
    uint16_t UHW[4];
    int16_t HW[4];
    uint8_t UB[8];
    int8_t B[8];
    double D;
    float F[2];
};
static_assert(sizeof(MipsRegister) == 8, "a machine register is 64 bits");

// COP0 register numbers.
enum Cop0Register : unsigned {
    INDEX_REGISTER = 0,
    RANDOM_REGISTER = 1,
    ENTRYLO0_REGISTER = 2,
    ENTRYLO1_REGISTER = 3,
    CONTEXT_REGISTER = 4,
    PAGE_MASK_REGISTER = 5,
    WIRED_REGISTER = 6,
    BAD_VADDR_REGISTER = 8,
    COUNT_REGISTER = 9,
    ENTRYHI_REGISTER = 10,
    COMPARE_REGISTER = 11,
    STATUS_REGISTER = 12,
    CAUSE_REGISTER = 13,
    EPC_REGISTER = 14,
    PRID_REGISTER = 15,
    CONFIG_REGISTER = 16,
    LLADDR_REGISTER = 17,
    WATCHLO_REGISTER = 18,
    WATCHHI_REGISTER = 19,
    XCONTEXT_REGISTER = 20,
    ECC_REGISTER = 26,
    CACHE_ERR_REGISTER = 27,
    TAGLO_REGISTER = 28,
    TAGHI_REGISTER = 29,
    ERROREPC_REGISTER = 30,
    // Interrupt lines collected until an interrupt exception copies them
    // into Cause.
    FAKE_CAUSE_REGISTER = 32,
};

// COP1 control word numbers.
enum Cop1ControlRegister : unsigned { FPCR_REVISION = 0, FPCR_FCSR = 31 };

// Status register bits.
constexpr uint32_t STATUS_IE = 0x00000001;
constexpr uint32_t STATUS_EXL = 0x00000002;
constexpr uint32_t STATUS_ERL = 0x00000004;
constexpr uint32_t STATUS_IM = 0x0000FF00;
constexpr uint32_t STATUS_FR = 0x04000000;
constexpr uint32_t STATUS_CU1 = 0x20000000;

// Whether Status lets an interrupt exception be taken (masks aside).
constexpr bool InterruptsEnabled(uint32_t status) {
    return (status & STATUS_IE) != 0 && (status & (STATUS_EXL | STATUS_ERL)) == 0;
}

// Cause register bits.
constexpr uint32_t CAUSE_IP2 = 0x00000400;
constexpr uint32_t CAUSE_IP7 = 0x00008000;
constexpr uint32_t CAUSE_CE1 = 0x10000000;
constexpr uint32_t CAUSE_BD = 0x80000000;

// Exception codes, already shifted into Cause's ExcCode field.
constexpr uint32_t EXC_INT = 0x00;
constexpr uint32_t EXC_TLBL = 0x08;
constexpr uint32_t EXC_ADEL = 0x10;
constexpr uint32_t EXC_ADES = 0x14;
constexpr uint32_t EXC_SYSCALL = 0x20;
constexpr uint32_t EXC_CPU = 0x2C;

constexpr uint32_t GENERAL_EXCEPTION_VECTOR = 0x80000180;
constexpr uint32_t TLB_REFILL_VECTOR = 0x80000000;

// Device register word indexes within each device's array.
enum RdramRegister : unsigned {
    RDRAM_CONFIG_REG, RDRAM_DEVICE_ID_REG, RDRAM_DELAY_REG, RDRAM_MODE_REG,
    RDRAM_REF_INTERVAL_REG, RDRAM_REF_ROW_REG, RDRAM_RAS_INTERVAL_REG,
    RDRAM_MIN_INTERVAL_REG, RDRAM_ADDR_SELECT_REG, RDRAM_DEVICE_MANUF_REG,
    RDRAM_REG_COUNT
};
enum SpRegister : unsigned {
    SP_MEM_ADDR_REG, SP_DRAM_ADDR_REG, SP_RD_LEN_REG, SP_WR_LEN_REG,
    SP_STATUS_REG, SP_DMA_FULL_REG, SP_DMA_BUSY_REG, SP_SEMAPHORE_REG,
    SP_PC_REG, SP_SPARE_REG, SP_REG_COUNT
};
enum DpcRegister : unsigned {
    DPC_START_REG, DPC_END_REG, DPC_CURRENT_REG, DPC_STATUS_REG, DPC_CLOCK_REG,
    DPC_BUFBUSY_REG, DPC_PIPEBUSY_REG, DPC_TMEM_REG, DPC_SPARE0_REG,
    DPC_SPARE1_REG, DPC_REG_COUNT
};
enum MiRegister : unsigned {
    MI_MODE_REG, MI_VERSION_REG, MI_INTR_REG, MI_INTR_MASK_REG, MI_REG_COUNT
};
enum ViRegister : unsigned {
    VI_STATUS_REG, VI_ORIGIN_REG, VI_WIDTH_REG, VI_INTR_REG, VI_CURRENT_REG,
    VI_BURST_REG, VI_V_SYNC_REG, VI_H_SYNC_REG, VI_LEAP_REG, VI_H_START_REG,
    VI_V_START_REG, VI_V_BURST_REG, VI_X_SCALE_REG, VI_Y_SCALE_REG, VI_REG_COUNT
};
enum AiRegister : unsigned {
    AI_DRAM_ADDR_REG, AI_LEN_REG, AI_CONTROL_REG, AI_STATUS_REG,
    AI_DACRATE_REG, AI_BITRATE_REG, AI_REG_COUNT
};
enum PiRegister : unsigned {
    PI_DRAM_ADDR_REG, PI_CART_ADDR_REG, PI_RD_LEN_REG, PI_WR_LEN_REG,
    PI_STATUS_REG, PI_DOMAIN1_REG, PI_BSD_DOM1_PWD_REG, PI_BSD_DOM1_PGS_REG,
    PI_BSD_DOM1_RLS_REG, PI_DOMAIN2_REG, PI_BSD_DOM2_PWD_REG,
    PI_BSD_DOM2_PGS_REG, PI_BSD_DOM2_RLS_REG, PI_REG_COUNT
};
enum RiRegister : unsigned {
    RI_MODE_REG, RI_CONFIG_REG, RI_CURRENT_LOAD_REG, RI_SELECT_REG,
    RI_REFRESH_REG, RI_LATENCY_REG, RI_RERROR_REG, RI_WERROR_REG, RI_REG_COUNT
};
enum SiRegister : unsigned {
    SI_DRAM_ADDR_REG, SI_PIF_ADDR_RD64B_REG, SI_PIF_ADDR_WR64B_REG,
    SI_STATUS_REG, SI_REG_COUNT
};

// MI interrupt lines (MI_INTR_REG and MI_INTR_MASK_REG).
constexpr uint32_t MI_INTR_SP = 0x01;
constexpr uint32_t MI_INTR_SI = 0x02;
constexpr uint32_t MI_INTR_AI = 0x04;
constexpr uint32_t MI_INTR_VI = 0x08;
constexpr uint32_t MI_INTR_PI = 0x10;
constexpr uint32_t MI_INTR_DP = 0x20;

constexpr uint32_t SP_STATUS_HALT = 0x1;
constexpr uint32_t SP_STATUS_BROKE = 0x2;
constexpr uint32_t AI_STATUS_BUSY = 0x40000000;
constexpr uint32_t AI_STATUS_FULL = 0x80000000;
constexpr uint32_t VI_STATUS_SERRATE = 0x10;

constexpr unsigned PIF_RAM_BYTES = 64;

// Storage of every register group, in the order a save state lists them.
// The PC word, the HI/LO copies and the final word only seed the CPU's own
// members once; the spare words keep the groups where the state has them.
struct RegisterFile {
    uint32_t PC;
    uint32_t Spare0;
    MipsRegister GPR[32];
    MipsRegister FPR[32];
    uint32_t CP0[33];
    uint32_t FPCR[32];
    uint32_t Spare1;
    MipsRegister HI;
    MipsRegister LO;
    uint32_t RdramRegs[RDRAM_REG_COUNT];
    uint32_t SpRegs[SP_REG_COUNT];
    uint32_t DpcRegs[DPC_REG_COUNT];
    uint32_t MiRegs[MI_REG_COUNT];
    uint32_t ViRegs[VI_REG_COUNT];
    uint32_t AiRegs[AI_REG_COUNT];
    uint32_t PiRegs[PI_REG_COUNT];
    uint32_t RiRegs[RI_REG_COUNT];
    uint32_t SiRegs[SI_REG_COUNT];
    uint8_t PifRam[PIF_RAM_BYTES];
    uint32_t Final;
};
