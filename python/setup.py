"""The tramelle wheel: the module built by the project's CMake, which needs
cmake, a C++20 compiler, pybind11 and the libraries of the core (see
scripts/install-deps) on the building machine."""

import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as file:
        return re.search(r"project\(Tramelle VERSION ([0-9.]+)", file.read()).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        subprocess.check_call([
            "cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
            "-DTRAMELLE_PYTHON=ON", "-DTRAMELLE_GUI=OFF", "-DTRAMELLE_TESTS=OFF",
            "-DTRAMELLE_BENCH=OFF", f"-DPython3_EXECUTABLE={sys.executable}",
        ])
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 1))
        subprocess.check_call(["cmake", "--build", build, "--target", "tramelle_python",
                               "-j", jobs])
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy(os.path.join(build, "python", "tramelle", os.path.basename(target)), target)


setup(
    name="tramelle",
    version=project_version(),
    description="Tramelle's dithering methods over numpy arrays, equal to tramelle-cli's",
    license="MIT",
    license_files=[os.path.join("..", "LICENSE")],
    python_requires=">=3.9",
    install_requires=["numpy"],
    packages=["tramelle"],
    ext_modules=[Extension("tramelle._tramelle", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
