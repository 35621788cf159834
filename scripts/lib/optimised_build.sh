# Sourced by scripts/test and scripts/demo: the optimised build (build/demo)
# of qumahost and what it installs (the libraries, the resource modules and
# the module doubles), with g++ unless CC and CXX say otherwise. The test
# script runs the sweeps on it; the demo then finds it built.
optimised_build() {
  cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUMA_SANITIZE=OFF -DQUMA_BENCH=OFF -DQUMA_WERROR=ON >/dev/null
  cmake --build build/demo -j "$(nproc)" --target qumahost
}
