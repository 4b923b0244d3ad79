// SPDX-License-Identifier: MIT
/* The cheapest process the C toolchain makes: what quelbar's whole run is
   measured against. */
int main(void) { return 0; }
