#include "settings/DefaultGroupColors.h"

#include <QStringList>

namespace groupcolors {

QColor ioGroupColor()
{
    return QColor(248, 240, 16);
}

const std::map<QString, QColor>& defaultGroupColors()
{
    static const std::map<QString, QColor> table = [] {
        struct Row {
            QStringList names;
            QColor color;
        };
        const QColor blue(Qt::blue);
        const QColor red(Qt::red);
        // "QX_API" and "QX_CUDA" stay next to their "QZ_" twins: both
        // spellings of these recorder groups are in use.
        const Row rows[] = {
            { { "Monitor", "CUDA_FLUSH", "OPENCL_FLUSH", "QZ_API", "QX_API" }, blue },
            { { "Application" }, QColor(25, 155, 0) },
            { { "User Instrumentation" }, QColor(170, 242, 0) },
            { { "LIBC" }, red },
            { { "IO", "I/O", "LIBC-I/O", "POSIX_IO", "POSIX_IO_API" }, ioGroupColor() },
            { { "NetCDF", "NetCDF_API" }, QColor(255, 213, 0) },
            { { "MPI", "MPI Management", "MPI Synchronization", "MPI Point-to-point Communication",
                  "MPI Collective Communication", "MPI One-sided Communication", "MPI I/O", "MPI-I/O", "MPI_IO",
                  "MPI Request Handling" },
                red },
            { { "QZ_CUDA", "QX_CUDA" }, QColor(0, 180, 130) },
            { { "CUDA_KERNEL" }, QColor(0, 130, 180) },
            { { "CUDA", "CUDA_API" }, QColor(0, 180, 180) },
            { { "CUDA_SYNC" }, QColor(255, 140, 0) },
            { { "CUDA_IDLE" }, QColor(255, 220, 0) },
            { { "OMP_PARALLEL" }, QColor(139, 69, 19) },
            { { "OPENCL_SYNC" }, QColor(255, 140, 0) },
            { { "OMP", "OMP_API" }, QColor(165, 42, 42) },
            { { "OMP_TASK" }, QColor(205, 51, 51) },
            { { "OMP_LOOP" }, QColor(255, 69, 0) },
            { { "OMP_WORKSHARE" }, QColor(238, 118, 33) },
            { { "OMP_SYNC", "OMP_TARGET_SYNC" }, QColor(0, 205, 205) },
            { { "SHMEM", "shmem.h" }, QColor(255, 69, 0) },
        };
        std::map<QString, QColor> colors;
        for (const Row& row : rows) {
            for (const QString& name : row.names)
                colors.emplace(name, row.color);
        }
        return colors;
    }();
    return table;
}

} // namespace groupcolors
